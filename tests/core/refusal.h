// The message a core call is refused with, for the tests that hold one refusal
// against another.
#pragma once

#include <stdexcept>
#include <string>

namespace zelvane::testing {

// Empty when the call is accepted.
template <class Call>
std::string refusal(Call call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    } catch (const std::length_error& error) {
        return error.what();
    }
    return "";
}

}  // namespace zelvane::testing

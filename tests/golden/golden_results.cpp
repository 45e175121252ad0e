// Computes the golden calls (calls.h) and compares their results with the committed
// files, or writes those files anew.
//
//     golden_results check DIR   # exit status 1 when a result differs
//     golden_results write DIR   # make golden
//
// DIR/digests.txt holds one line per call, its name and the SHA-256 of its result:
// the little-endian bytes of value (doubles), policy_idx (int32) and n_iter (int32),
// in that order. DIR/entries.txt holds the same results entry by entry, so that a
// mismatch can be shown at its first differing entry.
//
// Every NaN counts as the quiet NaN 0x7ff8000000000000. IEEE 754 leaves the sign and
// payload of a NaN result open, and processors differ: an invalid operation gives
// x86-64 a negative NaN and arm64 a positive one, and of two NaN operands each passes
// on its own choice, so that a compiler that swaps the operands of an addition
// changes which one comes out. Every other bit is kept.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <format>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calls.h"
#include "result_difference.h"
#include "sha256.h"

namespace zelvane::golden {
namespace {

constexpr std::uint64_t canonical_nan = 0x7ff8000000000000;

std::uint64_t bits_of(double value) {
    return std::isnan(value) ? canonical_nan : std::bit_cast<std::uint64_t>(value);
}

template <class Word>
void append_little_endian(std::vector<std::uint8_t>& bytes, Word word) {
    for (std::size_t byte = 0; byte < sizeof word; ++byte) {
        bytes.push_back(static_cast<std::uint8_t>(word >> (8 * byte)));
    }
}

std::string digest_of(const SolverResult& result) {
    std::vector<std::uint8_t> bytes;
    for (const double value : result.value) {
        append_little_endian(bytes, bits_of(value));
    }
    for (const std::int32_t label : result.policy_idx) {
        append_little_endian(bytes, static_cast<std::uint32_t>(label));
    }
    append_little_endian(bytes, static_cast<std::uint32_t>(result.n_iter));
    Sha256 sha;
    sha.update(bytes);
    return to_hex(sha.finish());
}

// One line of entries.txt: NAME n_iter=N value=HEX,HEX,... policy_idx=L,L,...
std::string entries_line(const std::string& name, const SolverResult& result) {
    std::string line = std::format("{} n_iter={} value=", name, result.n_iter);
    for (std::size_t i = 0; i < result.value.size(); ++i) {
        line += std::format("{}{:016x}", i > 0 ? "," : "", bits_of(result.value[i]));
    }
    line += " policy_idx=";
    for (std::size_t i = 0; i < result.policy_idx.size(); ++i) {
        line += std::format("{}{}", i > 0 ? "," : "", result.policy_idx[i]);
    }
    return line;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::size_t first = 0;
    while (true) {
        const std::size_t end = text.find(separator, first);
        parts.emplace_back(text.substr(first, end - first));
        if (end == std::string_view::npos) {
            return parts;
        }
        first = end + 1;
    }
}

SolverResult parse_entries(const std::string& line) {
    const std::vector<std::string> fields = split(line, ' ');
    if (fields.size() != 4 || !fields[1].starts_with("n_iter=") ||
        !fields[2].starts_with("value=") || !fields[3].starts_with("policy_idx=")) {
        throw std::runtime_error("malformed line in entries.txt: " + line.substr(0, 200));
    }
    SolverResult result{{}, {}, std::stoi(fields[1].substr(7))};
    for (const std::string& hex : split(std::string_view(fields[2]).substr(6), ',')) {
        result.value.push_back(std::bit_cast<double>(std::stoull(hex, nullptr, 16)));
    }
    for (const std::string& label : split(std::string_view(fields[3]).substr(11), ',')) {
        result.policy_idx.push_back(std::stoi(label));
    }
    return result;
}

std::string value_text(double value) {
    return std::format("0x{:016x} ({})", bits_of(value), value);
}

std::string int32_text(std::int32_t number) {
    return std::format("0x{:08x} ({})", static_cast<std::uint32_t>(number), number);
}

bool same_bits(double got, double golden) {
    return bits_of(got) == bits_of(golden);
}

// Where a result first differs from the golden one, in the order that the digest
// reads them.
std::string first_difference(const SolverResult& got, const SolverResult& golden) {
    const std::string difference =
        reference::first_difference(got, golden, {same_bits, value_text, int32_text});
    return difference.empty()
               ? "every entry matches entries.txt, but not the digest: the two files "
                 "disagree; write both anew with make golden"
               : difference + " (golden second)";
}

// The lines of a file that are not comments, by their first word.
std::map<std::string, std::string> read_by_name(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::map<std::string, std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        const std::string name = line.substr(0, line.find(' '));
        lines[name] = line;
    }
    return lines;
}

std::optional<SolverResult> run(const std::string& name,
                                const std::function<SolverResult()>& call) {
    try {
        return call();
    } catch (const std::exception& error) {
        std::cout << std::format("{}: threw {}\n", name, error.what());
        return std::nullopt;
    }
}

constexpr const char* digests_header =
    "# SHA-256 of each golden call's result: the little-endian bytes of value (every NaN\n"
    "# as 0x7ff8000000000000), policy_idx and n_iter. Written by make golden.\n";
constexpr const char* entries_header =
    "# Each golden call's result, entry by entry: n_iter, value as the hexadecimal\n"
    "# bits of each double (every NaN as 0x7ff8000000000000), policy_idx. Written by\n"
    "# make golden.\n";

int write(const std::string& folder, const std::vector<Call>& calls) {
    std::ofstream digests(folder + "/digests.txt");
    std::ofstream entries(folder + "/entries.txt");
    digests << digests_header;
    entries << entries_header;
    std::set<std::string> names;
    for (const Call& call : calls) {
        if (!names.insert(call.name).second) {
            std::cout << "two calls are named " << call.name << "\n";
            return 1;
        }
        const std::optional<SolverResult> result = run(call.name, call.run);
        if (!result) {
            return 1;
        }
        digests << call.name << ' ' << digest_of(*result) << '\n';
        entries << entries_line(call.name, *result) << '\n';
    }
    std::cout << std::format(
        "wrote the results of {} calls to {}/digests.txt and "
        "entries.txt\n",
        calls.size(), folder);
    return digests && entries ? 0 : 1;
}

int check(const std::string& folder, const std::vector<Call>& calls) {
    constexpr int details_shown = 20;
    std::map<std::string, std::string> digests = read_by_name(folder + "/digests.txt");
    const std::map<std::string, std::string> entries = read_by_name(folder + "/entries.txt");
    int differing = 0;
    for (const Call& call : calls) {
        const auto golden = digests.find(call.name);
        if (golden == digests.end()) {
            std::cout << call.name << ": not in digests.txt (a new call: make golden adds it)\n";
            ++differing;
            continue;
        }
        const std::string golden_digest = golden->second.substr(call.name.size() + 1);
        digests.erase(golden);
        const auto golden_entries = entries.find(call.name);
        // The same result from the module's call and, where there is one, from the
        // prepared model's.
        const auto differs = [&](const std::string& name,
                                 const std::function<SolverResult()>& how) {
            const std::optional<SolverResult> result = run(name, how);
            if (!result) {
                return true;
            }
            const std::string digest = digest_of(*result);
            if (digest == golden_digest) {
                return false;
            }
            if (differing < details_shown) {
                const std::string where =
                    golden_entries == entries.end()
                        ? "not in entries.txt"
                        : first_difference(*result, parse_entries(golden_entries->second));
                std::cout << std::format("{}: digest {}, golden {}\n    {}\n", name, digest,
                                         golden_digest, where);
            }
            return true;
        };
        if (differs(call.name, call.run) ||
            (call.run_prepared && differs(call.name + " (prepared)", call.run_prepared))) {
            ++differing;
        }
    }
    for (const auto& [name, line] : digests) {
        std::cout << name << ": in digests.txt, but no longer a golden call\n";
        ++differing;
    }
    if (differing > details_shown) {
        std::cout << std::format("... {} more\n", differing - details_shown);
    }
    std::cout << std::format("{} of {} golden calls differ from {}/digests.txt\n", differing,
                             calls.size(), folder);
    if (differing > 0) {
        std::cout << "Write the files anew (make golden) only when the results are meant to "
                     "change; a build whose results differ is what this test is for.\n";
    }
    return differing == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zelvane::golden

int main(int argc, char** argv) {
    using namespace zelvane::golden;
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode != "check" && mode != "write") {
        std::cerr << "usage: golden_results check|write FOLDER\n";
        return 2;
    }
    try {
        const std::vector<Call> calls = golden_calls();
        return mode == "check" ? check(argv[2], calls) : write(argv[2], calls);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}

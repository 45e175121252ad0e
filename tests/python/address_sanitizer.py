"""Whether this process runs under AddressSanitizer (the sanitizer build's
tests preload it), which owns the heap and reserves terabytes of address space."""


def active():
    with open("/proc/self/maps") as maps:
        return "libasan" in maps.read()

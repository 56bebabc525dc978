// SHA-256 (FIPS 180-4) of a string of bytes, as 64 lower-case hexadecimal digits: the fingerprint
// by which a state file names the curve file it started from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf {

// The digest of `bytes`.
std::string sha256_hex(std::string_view bytes);

// The digest of the regular file at `path`, read whole; nullopt when it is no regular file (a
// named pipe cannot be read twice) or cannot be opened or read.
std::optional<std::string> sha256_of_file(const std::string& path);

}  // namespace qf

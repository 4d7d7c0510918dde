#pragma once
// Teachers' passwords and the secrets of their sessions: passwords kept
// only as Argon2id hashes, session ids and form tokens drawn at random,
// compared in constant time, and a session id stored only as its hash.
#include <cstddef>
#include <string>

namespace rs {

// The fewest characters a teacher's password has.
inline constexpr std::size_t kShortestPassword = 8;
// The most bytes of a password that are looked at (a longer one is refused).
inline constexpr std::size_t kLongestPassword = 1024;

// Makes the library ready; call once before the others (more calls do no
// harm). Throws std::runtime_error when it cannot be.
void StartPasswords();

// Why `password` cannot be a teacher's password ("" when it can).
std::string PasswordProblem(const std::string& password);

// The password's hash (Argon2id, with a salt of its own, as one string).
std::string HashPassword(const std::string& password);

// Whether `password` is the one of `hash`. An empty `hash` (no such
// teacher) is checked against a stand-in hash, so that the answer takes as
// long as for a teacher who exists, and is false.
bool PasswordMatches(const std::string& hash, const std::string& password);

// 32 random bytes as 64 hexadecimal digits: a session id or a form token.
std::string RandomToken();
// The SHA-256 of `token`, in hexadecimal: how a session id is stored.
std::string TokenHash(const std::string& token);
// Whether two tokens are the same, in a time that does not tell where they differ.
bool SameToken(const std::string& a, const std::string& b);

}  // namespace rs

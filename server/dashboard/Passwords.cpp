/*
 * Hashes and checks passwords and draws, hashes and compares session tokens, with libsodium doing
 * the cryptography. Each password hash or check holds a Turn while it runs, which limits them
 * across all threads. The functions that hash or draw call StartPasswords themselves, which is
 * cheap after the first time because sodium_init then returns at once.
 */
#include "server/dashboard/Passwords.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace rs {

namespace {

// Argon2 takes 64 MiB for each check; a few at a time, so that a burst of
// logins cannot take the server's memory.
constexpr int kHashesAtOnce = 2;

class HashTurns {
 public:
  void Take() {
    std::unique_lock lock(mutex_);
    // The condition is tested again after each waking, so a thread woken for nothing or too late
    // goes on waiting.
    free_.wait(lock, [&] { return busy_ < kHashesAtOnce; });
    ++busy_;
  }
  void Give() {
    {
      std::lock_guard lock(mutex_);
      --busy_;
    }
    // One place became free, so one waiter is enough; the lock is already released, so it need not
    // wait for that.
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  int busy_ = 0;
};

// One counter for the whole process; with more than one the limit would not hold.
HashTurns& Turns() {
  static HashTurns turns;
  return turns;
}

// Gives the place back on every way out, also when HashUnlimited throws. A copy would give it back
// twice, hence none.
struct Turn {
  Turn() { Turns().Take(); }
  ~Turn() { Turns().Give(); }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
};

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string HashUnlimited(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  Turn turn;
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("not enough memory to hash a password");
  return hash;
}

// The hash an unknown name's password is checked against: of a random
// password, made once.
const std::string& StandInHash() {
  static const std::string hash = HashUnlimited(RandomToken());
  return hash;
}

}  // namespace

void StartPasswords() {
  if (sodium_init() < 0) throw std::runtime_error("the password library cannot start");
}

std::string PasswordProblem(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > kLongestPassword) return "the password is longer than 1024 bytes";
  std::size_t characters = 0;
  for (unsigned char c : password) {
    // Bytes 10xxxxxx continue a UTF-8 character and are not counted: eight times "é" is 16 bytes
    // but 8 characters, which is enough.
    if ((c & 0xC0) != 0x80) ++characters;
    if (c < 0x20 || c == 0x7F) return "the password holds a control character";
  }
  if (characters < kShortestPassword) return "the password is shorter than 8 characters";
  return "";
}

std::string HashPassword(const std::string& password) {
  StartPasswords();
  return HashUnlimited(password);
}

bool PasswordMatches(const std::string& hash, const std::string& password) {
  StartPasswords();
  const std::string& against = hash.empty() ? StandInHash() : hash;
  // A password too long to be anyone's is still checked (against the
  // stand-in), so that it takes the usual time.
  const bool tooLong = password.size() > kLongestPassword;
  const std::string& checked = tooLong ? StandInHash() : against;
  const std::string tried = tooLong ? password.substr(0, kLongestPassword) : password;
  Turn turn;
  const bool same = crypto_pwhash_str_verify(checked.c_str(), tried.data(), tried.size()) == 0;
  // A match alone is not enough: it must be against the teacher's own hash, with the password
  // uncut.
  return same && !hash.empty() && !tooLong;
}

std::string RandomToken() {
  StartPasswords();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

// A plain hash without salt gives the same result each time, so a session can be found by it; the
// token's 32 random bytes leave nothing to guess.
std::string TokenHash(const std::string& token) {
  StartPasswords();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return Hex(digest, sizeof digest);
}

bool SameToken(const std::string& a, const std::string& b) {
  // Two empty tokens do not count as the same, so a missing token matches nothing. sodium_memcmp
  // needs equal lengths.
  if (a.size() != b.size() || a.empty()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace rs

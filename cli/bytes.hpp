// The bytes a worker hands back to the process that forked it: values as
// they lie in memory (the same program on both sides), vectors and texts
// after their lengths. Every Take checks that the bytes hold what it reads.
#ifndef VUDEVIVA_CLI_BYTES_HPP
#define VUDEVIVA_CLI_BYTES_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vudeviva::cli {

template <typename T>
void Put(std::string &out, const T &value) {
  out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

template <typename T>
bool Take(const std::string &in, std::size_t &at, T &value) {
  if (in.size() - at < sizeof value) return false;
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

inline void Put_Doubles(std::string &out, const std::vector<double> &v) {
  Put(out, std::uint64_t(v.size()));
  if (!v.empty()) out.append(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(double));
}

inline bool Take_Doubles(const std::string &in, std::size_t &at, std::vector<double> &v) {
  std::uint64_t n = 0;
  if (!Take(in, at, n) || (in.size() - at) / sizeof(double) < n) return false;
  v.resize(n);
  if (n > 0) std::memcpy(v.data(), in.data() + at, n * sizeof(double));
  at += n * sizeof(double);
  return true;
}

inline void Put_Text(std::string &out, const std::string &text) {
  Put(out, std::uint64_t(text.size()));
  out += text;
}

inline bool Take_Text(const std::string &in, std::size_t &at, std::string &text) {
  std::uint64_t length = 0;
  if (!Take(in, at, length) || in.size() - at < length) return false;
  text.assign(in, at, length);
  at += length;
  return true;
}

}  // namespace vudeviva::cli

#endif

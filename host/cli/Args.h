// Command-line arguments of one command: options by name, the rest positional.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

class Args {
 public:
  // `valued` options take the next argument (or the text after '=') as their value; `flags`
  // take none. Any other argument that starts with '-' is an error, reported by the
  // constructor as HostError; "-" alone is positional.
  Args(const std::vector<std::string>& arguments, std::set<std::string> valued, std::set<std::string> flags);

  std::optional<std::string> value(const std::string& name) const;
  bool flag(const std::string& name) const;
  const std::vector<std::string>& positional() const { return positional_; }

  // The value of an integer option within [min, max]; throws HostError naming the option otherwise.
  std::optional<int> integer(const std::string& name, int min, int max) const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::set<std::string> flags_;
  std::vector<std::string> positional_;
};

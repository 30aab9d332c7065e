// The platform log. NSLog("对象 %@", object) replaces each %@ with the argument's description
// and writes one time-stamped line to the process's log (foundation/LogSink.h), as its platform
// log channel.
#pragma once

#include <concepts>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace nslog_detail {

template <typename T>
concept Describable = requires(const T& t) {
  { t.description() } -> std::convertible_to<std::string>;
};

template <typename T>
std::string describe(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (Describable<T>) {
    return value.description();
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    if (value == nullptr) return "(null)";
    if constexpr (Describable<std::remove_pointer_t<T>>) return value->description();
    std::ostringstream out;
    out << static_cast<const void*>(value);
    return out.str();
  } else if constexpr (requires { value.get(); }) {  // smart pointers
    return describe(value.get());
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

std::string substitute(std::string_view format, const std::string* args, std::size_t count);
void write(const std::string& message);

}  // namespace nslog_detail

template <typename... Args>
void NSLog(std::string_view format, const Args&... args) {
  const std::string described[] = {nslog_detail::describe(args)..., std::string()};
  nslog_detail::write(nslog_detail::substitute(format, described, sizeof...(Args)));
}

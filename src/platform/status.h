// Failures as values: a 16-bit DOS or run-time error code, 0 = success.
//
// Every operation that can fail returns a Status (or a Result<T> that holds a
// value or a Status). The codes are the ones a DOS program sees from the DOS
// services and from its run time, so that what Kelto logs and returns matches
// what a sysop knows from the original system.
#ifndef KELTO_PLATFORM_STATUS_H_
#define KELTO_PLATFORM_STATUS_H_

#include <cstdint>
#include <utility>

namespace kelto {

// DOS and run-time error codes used across the program.
namespace errc {
inline constexpr uint16_t kOk = 0;
inline constexpr uint16_t kInvalidFunction = 1;  // from a lock: no sharing
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kNotEnoughMemory = 8;
inline constexpr uint16_t kInvalidAccess = 12;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kNotSameDevice = 17;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kWriteProtected = 19;
inline constexpr uint16_t kGeneralFailure = 31;
inline constexpr uint16_t kSharingViolation = 32;
inline constexpr uint16_t kLockViolation = 33;
inline constexpr uint16_t kSharingBufferExceeded = 36;  // too many locks
inline constexpr uint16_t kFileExists = 80;
inline constexpr uint16_t kInvalidParameter = 87;
inline constexpr uint16_t kReadPastEnd = 100;  // read past the end of a record
inline constexpr uint16_t kDiskFull = 101;     // disk write error
inline constexpr uint16_t kFileNotAssigned = 102;
inline constexpr uint16_t kFileNotOpen = 103;
inline constexpr uint16_t kNotOpenForInput = 104;
inline constexpr uint16_t kNotOpenForOutput = 105;
inline constexpr uint16_t kInvalidNumericFormat = 106;
// Own code: the name is a FIFO, device, socket or directory, not a regular
// file; it is refused at once, never waited on.
inline constexpr uint16_t kNotRegularFile = 120;
}  // namespace errc

// A DOS-style result code. Success is the default and has no name of its own.
class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  constexpr explicit Status(uint16_t code) : code_(code) {}

  constexpr bool ok() const { return code_ == 0; }
  constexpr explicit operator bool() const { return ok(); }
  constexpr uint16_t code() const { return code_; }

  // Marks a result as deliberately not examined.
  constexpr void ignore() const {}

  friend constexpr bool operator==(Status a, Status b) { return a.code_ == b.code_; }

 private:
  uint16_t code_ = 0;
};

// A value or the code of the failure that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : status_(status) {}     // NOLINT: implicit by design

  bool ok() const { return status_.ok(); }
  Status status() const { return status_; }
  uint16_t code() const { return status_.code(); }

  // Only meaningful when ok().
  T& value() { return value_; }
  const T& value() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }

 private:
  T value_{};
  Status status_{};
};

}  // namespace kelto

#endif  // KELTO_PLATFORM_STATUS_H_

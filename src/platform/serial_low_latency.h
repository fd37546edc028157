#pragma once
// Low latency on USB serial adapters.
//
// Common USB serial adapters hold received bytes back for their latency timer
// (16 ms by default) unless the port asks for low latency; every exchange of a
// boot loader would wait that long. On opening, the driver sets
// ASYNC_LOW_LATENCY through TIOCGSERIAL / TIOCSSERIAL and, on closing, clears
// it again, but only when it was this program that set it. A device without
// the request (a pseudo-terminal, some plain UARTs: ENOTTY, EINVAL) is fine as
// it is, and a refusal is no reason not to use the port. Needs no root: the
// flag is one of those any user who may open the port may change.
#include <linux/serial.h>

namespace platform {

/// The two ioctls on one open device, so that tests can play an adapter.
class SerialStructIo {
 public:
  virtual ~SerialStructIo() = default;
  /// TIOCGSERIAL: 0, or the errno of the failure.
  virtual int Get(serial_struct& info) = 0;
  /// TIOCSSERIAL: 0, or the errno of the failure.
  virtual int Set(const serial_struct& info) = 0;
};

/// The ioctls on a descriptor.
class FdSerialStructIo final : public SerialStructIo {
 public:
  explicit FdSerialStructIo(int fd) : fd_(fd) {}
  int Get(serial_struct& info) override;
  int Set(const serial_struct& info) override;

 private:
  int fd_;
};

enum class LowLatency {
  kUnsupported,  ///< the device has no such request (pty, plain UART)
  kRefused,      ///< it has, but would not take the flag
  kAlreadySet,   ///< the flag was on before: left as it is on closing
  kSetHere,      ///< this program set it: cleared on closing
};

/// Sets ASYNC_LOW_LATENCY unless it is on already; says what it found and did.
LowLatency RequestLowLatency(SerialStructIo& io);

/// Puts the flag back as it was before RequestLowLatency returned `state`:
/// clears it when it was set here, touches nothing otherwise.
void RestoreLowLatency(SerialStructIo& io, LowLatency state);

}  // namespace platform

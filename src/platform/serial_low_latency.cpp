#include "platform/serial_low_latency.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace platform {

int FdSerialStructIo::Get(serial_struct& info) { return ::ioctl(fd_, TIOCGSERIAL, &info) == 0 ? 0 : errno; }

int FdSerialStructIo::Set(const serial_struct& info) {
  return ::ioctl(fd_, TIOCSSERIAL, &info) == 0 ? 0 : errno;
}

LowLatency RequestLowLatency(SerialStructIo& io) {
  serial_struct info{};
  if (io.Get(info) != 0) return LowLatency::kUnsupported;
  if (info.flags & ASYNC_LOW_LATENCY) return LowLatency::kAlreadySet;
  info.flags |= ASYNC_LOW_LATENCY;
  return io.Set(info) == 0 ? LowLatency::kSetHere : LowLatency::kRefused;
}

void RestoreLowLatency(SerialStructIo& io, LowLatency state) {
  if (state != LowLatency::kSetHere) return;
  // Read again: only our flag goes back, whatever else changed meanwhile.
  serial_struct info{};
  if (io.Get(info) != 0) return;
  info.flags &= ~ASYNC_LOW_LATENCY;
  io.Set(info);
}

}  // namespace platform

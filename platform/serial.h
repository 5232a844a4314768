// The serial-port driver's operations, as the kit calls them: each goes to the machine in
// use (the host's line, or the test machine's scripted one).
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace tocsinet {

inline void SerialOpen(int port, int& irq, int dataBits, int parity, int32_t speed, int handshake,
                       int useFossil) {
  TheMachine().SerialOpen(port, irq, dataBits, parity, speed, handshake, useFossil);
}
inline void SerialClose() { TheMachine().SerialClose(); }
inline void SerialPurgeInput() { TheMachine().SerialPurgeInput(); }
inline int SerialCharWaiting() { return TheMachine().SerialCharWaiting(); }
inline int SerialReadChar() { return TheMachine().SerialReadChar(); }
inline int SerialPeekChar() { return TheMachine().SerialPeekChar(); }
inline void SerialSendString(const std::string& bytes) { TheMachine().SerialSendString(bytes); }
inline void SerialSetCarrierWatch(int mode) { TheMachine().SerialSetCarrierWatch(mode); }
inline int SerialCarrierLost() { return TheMachine().SerialCarrierLost(); }
inline void SerialSetDtr(int on) { TheMachine().SerialSetDtr(on); }

}  // namespace tocsinet

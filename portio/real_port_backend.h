#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "portio/dropped_ports.h"
#include "portio/installed_backend.h"
#include "portio/pacer.h"
#include "portio/port_backend.h"

namespace portio {

// What every back end that reaches a real port (ppdev, direct, ftdi, gpio)
// does alike with the writes it is given: it passes writes to the data and the
// control register on and drops any other port with one report; it keeps them
// at least its pace apart and drops the rest of an operation that a stop cut
// short; it tells of a lasting fault once, not once per write; and once
// closed it ignores writes, as its device, descriptor or I/O access is gone.
class RealPortBackend : public PortBackend {
 public:
  void Write(std::uint16_t port, std::uint8_t value) final;
  void EndOfOperation() final;
  // Lets the port go, once; the lines keep their last levels.
  std::vector<std::string> Close() final;

 protected:
  // who names the back end in reports ("ppdev:/dev/parport0").
  RealPortBackend(std::string who, std::chrono::nanoseconds pace);

  [[nodiscard]] const std::string& Who() const { return who_; }

  // Carries one write to the data or the control register of the open port.
  virtual void Send(std::uint16_t port, std::uint8_t value) = 0;
  // The end of an operation on the open port: a back end that sends in
  // batches sends what it holds.
  virtual void SendHeld() {}
  // Sends what is held and lets the device go; called once, by the first Close.
  virtual void Release() = 0;
  // Ends a back end whose device was let go already: Close does nothing more.
  void Abandon() { open_ = false; }

  // A write that did not reach the port: message() is reported, as a port
  // write fault, unless the fault is known already; it lasts until a write
  // goes through again.
  void ReportLastingFault(const std::function<std::string()>& message);
  void WriteWentThrough() { faulty_ = false; }
  [[nodiscard]] bool Faulty() const { return faulty_; }

 private:
  std::string who_;
  Pacer pacer_;
  DroppedPorts droppedPorts_;
  bool open_ = true;
  bool faulty_ = false;
};

}  // namespace portio

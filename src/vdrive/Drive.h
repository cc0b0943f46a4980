// The virtual drive: one device of a profile (its first CD/DVD device, INQUIRY type 5), answering
// SCSI commands as the emulated bus of the ASPI stand-in answers them, plus what the kernel sends
// a drive while attaching and polling when the profile does not list it, and a tray that can be
// opened and closed on another profile.
//
// Answers, in this order:
//   1. With the tray open, every command that needs a medium: NOT READY, MEDIUM NOT PRESENT
//      (2/3A/00). INQUIRY, REQUEST SENSE, GET EVENT STATUS NOTIFICATION, MODE SENSE, GET
//      CONFIGURATION, PREVENT ALLOW MEDIUM REMOVAL, START STOP UNIT and MECHANISM STATUS answer.
//   2. After the tray closed: UNIT ATTENTION, NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED
//      (6/28/00) once, to the first command other than INQUIRY, REQUEST SENSE and GET EVENT
//      STATUS NOTIFICATION.
//   3. The profile's answer, through the emulated bus (lists in order, delays, sense, status,
//      short data). Not for INQUIRY with EVPD set (the profile holds standard INQUIRY data) nor
//      for READ TOC formats other than ATIP (the profile's READ TOC answer is its ATIP).
//   4. Where the profile has none: the defaults below (DefaultAnswer), else ILLEGAL REQUEST,
//      INVALID COMMAND OPERATION CODE (5/20/00) as on the emulated bus.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "aspi/Emulated.h"
#include "vdrive/Ring.h"

namespace vdrive {

// The emulated drive's answer to one request. The one place where the virtual drive calls the
// emulated bus.
aspi::ExecOutcome AnswerCdb(aspi::EmulatedBackend& drive, const aspi::Request& request);

struct DriveAddress {
  std::uint8_t haId = 0;
  std::uint8_t target = 0;
};

// The first device of the bus whose first INQUIRY answer has peripheral device type 5, in adapter
// and target order; none when the bus has no such device.
std::optional<DriveAddress> FindDrive(const aspi::EmulatedBus& bus);

// Whether a command with this operation code sends data to the device (MODE SELECT, WRITE, SEND
// OPC INFORMATION, ...) rather than reading from it.
bool SendsData(std::uint8_t opcode);

class VirtualDrive {
 public:
  // Throws aspi::ProfileError when the bus has no CD/DVD device. `serial` goes into the unit
  // serial number and device identification pages.
  VirtualDrive(aspi::EmulatedBus bus, std::string source, std::string serial);

  RingAnswer Execute(const RingCommand& command);

  // Opens the tray: NOT READY 3A/00 from now on, and a media-removal event.
  void Eject();
  // Closes the tray on `bus` (or on the same profile): a new-media event and UNIT ATTENTION
  // 28/00. The profile's answer lists start again from their first answers.
  void Load(std::optional<aspi::EmulatedBus> bus, std::string source = {});
  // The profile's answer lists start again from their first answers (after the kernel's attach).
  void Restart();

  bool TrayOpen() const { return trayOpen_; }
  const std::string& Source() const { return source_; }
  DriveAddress Address() const { return address_; }

 private:
  std::optional<RingAnswer> DefaultAnswer(const RingCommand& command) const;
  RingAnswer FromProfile(const RingCommand& command);
  bool Lists(std::uint8_t opcode) const;
  const aspi::EmulatedResponse* First(std::uint8_t opcode) const;
  std::optional<RingAnswer> NoMedium() const;  // the profile's own "no medium", if it has one
  RingAnswer Gesn(const RingCommand& command);

  aspi::EmulatedBus bus_;
  std::string source_;
  std::string serial_;
  DriveAddress address_;
  std::unique_ptr<aspi::EmulatedBackend> backend_;
  bool trayOpen_ = false;
  bool unitAttention_ = false;
  bool locked_ = false;
  std::deque<std::uint8_t> events_;  // media event codes not yet reported
};

}  // namespace vdrive

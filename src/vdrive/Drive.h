// The virtual drive: one device of a profile (the drive that a run on the profile lists first,
// aspi::FirstCdRomDevice), answering SCSI commands as the emulated bus of the ASPI stand-in
// answers them, plus what the kernel sends a drive while attaching and polling when the profile
// does not answer it, and a tray that can be opened and closed on another profile.
//
// Every command goes through one table, from operation code to handler and flags, checked in one
// place (Execute), in this order:
//   1. With the tray open, a command that needs a medium (every operation code the table does not
//      free of it): NOT READY, MEDIUM NOT PRESENT (2/3A/00). INQUIRY, REQUEST SENSE, GET EVENT
//      STATUS NOTIFICATION, MODE SENSE, GET CONFIGURATION, PREVENT ALLOW MEDIUM REMOVAL, START
//      STOP UNIT, MECHANISM STATUS and REPORT LUNS answer.
//   2. After the tray closed: UNIT ATTENTION, NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED
//      (6/28/00) once, to the first command not allowed under a unit attention (all but INQUIRY,
//      REQUEST SENSE, GET EVENT STATUS NOTIFICATION and REPORT LUNS).
//   3. The command's handler: the profile's answer where the profile has one for the CDB (its
//      longest key, as on the emulated bus: lists in order, delays, sense, status, short data),
//      else what the handler makes up (profiles/README.md, "As a virtual drive"), else ILLEGAL
//      REQUEST, INVALID COMMAND OPERATION CODE (5/20/00) as on the emulated bus. INQUIRY with
//      EVPD set is made up unless the profile has a key for that page (its key "12" holds
//      standard INQUIRY data). MODE SENSE that the profile answers in the other size only gets
//      that answer under its own header. GET CONFIGURATION of one feature (type 2) gets that
//      feature's descriptor from the profile's whole list when the profile answers the operation
//      code alone (a longer key answers as it is; other types get the whole list, as on the
//      emulated bus). A READ TOC key of the
//      operation code alone is the profile's ATIP and answers the ATIP format only; a longer key
//      answers the requests it matches, any format; formats 0 and 2 from the track or session
//      that CDB byte 6 asks for (the kernel reads one track at a time), a format given in byte 9
//      (the older place) looked up as if from byte 2. READ SUB-CHANNEL's media catalog number
//      and ISRC are looked up without the MSF bit (and the catalog number without a track).
//      A profile that keys READ(10) by block ("28 00 LL LL LL LL") is read block by block: its
//      blocks, its refusals for unreadable ones, zeros for the rest, and beyond READ CAPACITY's
//      last block ILLEGAL REQUEST, LOGICAL BLOCK ADDRESS OUT OF RANGE (5/21/00).
//      A device with a medium (aspi/Medium.h) is read
//      from it, with the medium's delays slept; a medium with a track table answers READ TOC
//      formats 0 and 1 and READ TRACK INFORMATION.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "aspi/Emulated.h"
#include "vdrive/Ring.h"

namespace vdrive {

// The emulated drive's answer to one request. The one place where the virtual drive calls the
// emulated bus.
aspi::ExecOutcome AnswerCdb(aspi::EmulatedBackend& drive, const aspi::Request& request);

using DriveAddress = aspi::DeviceAddress;

// Whether a command with this operation code sends data to the device (MODE SELECT, WRITE, SEND
// OPC INFORMATION, ...) rather than reading from it.
bool SendsData(std::uint8_t opcode);

// The flags of a row of the drive's command table.
enum CommandFlags : unsigned {
  kAllowedUnderUnitAttention = 1u << 0,  // answered while a unit attention waits, which stays
  kNeedsMedium = 1u << 1,                // NOT READY, MEDIUM NOT PRESENT while the tray is open
};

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
  using Handler = RingAnswer (VirtualDrive::*)(const RingCommand&);
  struct Row {
    Handler handler;
    unsigned flags;
  };
  static const Row& RowOf(std::uint8_t opcode);

  // The handlers of the table.
  RingAnswer FromProfile(const RingCommand& command);  // the profile's answer or its refusal
  RingAnswer TestUnitReady(const RingCommand& command);
  RingAnswer RequestSense(const RingCommand& command);
  RingAnswer Inquiry(const RingCommand& command);
  RingAnswer ModeSense(const RingCommand& command);
  RingAnswer GoodUnlessAnswered(const RingCommand& command);  // START STOP, PREVENT ALLOW
  RingAnswer ReadToc(const RingCommand& command);
  RingAnswer ReadTrackInformation(const RingCommand& command);
  RingAnswer ReadSubChannel(const RingCommand& command);
  RingAnswer Read10(const RingCommand& command);
  RingAnswer GetConfiguration(const RingCommand& command);
  RingAnswer Gesn(const RingCommand& command);

  const aspi::EmulatedDevice& Device() const;
  // The device's medium (aspi/Medium.h) has a track table: the emulated bus answers READ TOC
  // and READ TRACK INFORMATION from it.
  bool MediumHasTracks() const;
  // The profile's answers to this CDB (its longest key), or null.
  const std::pair<const aspi::CommandKey, aspi::EmulatedAnswers>* Answers(
      std::span<const std::uint8_t> cdb) const;
  // The device's first answer to `opcode` (aspi::FirstAnswer), or null.
  const aspi::EmulatedResponse* First(std::uint8_t opcode) const;
  std::optional<RingAnswer> NoMedium() const;
  bool HasBlocks() const;  // the profile keys READ(10) by block ("28 00 LL LL LL LL")  // the profile's own "no medium", if it has one
  RingAnswer Vpd(const RingCommand& command) const;
  // MODE SENSE that the profile answers only in its other size (6 or 10 bytes): that answer under
  // this size's header, or its refusal; nothing when it has no such answer or refuses that
  // operation code.
  std::optional<RingAnswer> OtherModeSense(const RingCommand& command);
  // READ TOC formats 0 and 1 and READ TRACK INFORMATION from READ CAPACITY and READ DISC
  // INFORMATION.
  RingAnswer SynthesisedToc(const RingCommand& command) const;
  RingAnswer SynthesisedTrack() const;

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

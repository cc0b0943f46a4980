// The inspection routines. Each sends its one command through ExecScsiCommand to LUN 0 of
// haId:targetId, keeps the request's record in `run`, decodes the answer once into `run` and
// renders its writes into the view from that value, in order; on failure it writes its failure
// line, if it has one, notes how the run ends, and returns false. A number above 255 throws
// base::ERangeError before anything is sent; an exception of the view (the gauge's refusal)
// passes through.
#pragma once

#include <cstdint>

#include "media/Inspection.h"
#include "media/InspectionView.h"

// The last block address of the last successful READ CAPACITY of the window's inspections (its
// three low bytes); 0 until one succeeds. Written only on the window's thread: the window copies
// it from each inspection that has one (TForm1::Button1Click). No routine reads or writes it, so
// inspections on other threads (--drive all, --watch) share nothing.
extern std::int32_t LastBlockAddress;

// READ CAPACITY: the address into run.lastBlockAddress (LastBlockAddressOf gives the gauge's
// progress). Failure: the SenseKeyMessage line.
bool ReadCapacity(InspectionView& view, Inspection& run, std::uint32_t haId,
                  std::uint32_t targetId);
// SET CD SPEED, read and write speed 0xFFFF. Failure: "Speed Set Error.".
bool SetMaxSpeed(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId);
// SEND OPC INFORMATION with DoOpc. Failure: "OPC Not Possible".
bool PerformOpc(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId);
// READ DISC INFORMATION: FetchDiscInfo, then WriteDiscInfo. Failure: the SenseKeyMessage line.
bool ReadDiscInfo(InspectionView& view, Inspection& run, std::uint32_t haId,
                  std::uint32_t targetId);
// READ DISC INFORMATION decoded into the run, nothing written yet (the inspection writes the
// report once it knows the medium). Failure: the SenseKeyMessage line.
bool FetchDiscInfo(InspectionView& view, Inspection& run, std::uint32_t haId,
                   std::uint32_t targetId);
// The disc information report and the gauge, once: for a block medium (DVD, BD, HD DVD profile)
// BlockDiscInformationWrites, for any other the CD report (DiscInformationWrites) with the gauge's
// progress from this run's READ CAPACITY (0 without one, which the sequence never does).
void WriteDiscInfo(InspectionView& view, Inspection& run);
// Whether the CD report of these values would hand the gauge a maximum below 0.
bool CdGaugeRefuses(const DiscInformation& values);
// GET CONFIGURATION, once per run: the current profile into run.currentProfile when the 8-byte
// header arrived.
void AskProfile(Inspection& run, std::uint32_t haId, std::uint32_t targetId);
// READ TOC/PMA/ATIP, format ATIP. A valid ATIP (lead-in from 95 minutes) is a CD: the waiting
// disc information report, then the ATIP report and GroupBox1's caption, as ever. Otherwise
// (refused with any sense key, or no ATIP in the answer) the profile is asked. A block medium:
// its disc information report, "ATIP request can't perform" for sense key 5, and its
// identification. Any other: the CD disc information report, then for an answer the ATIP report
// (its empty line), for sense key 5 "ATIP request can't perform" and the identification, for
// another key the identification of a profile outside the CD range only.
bool ReadAtip(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId);
// AskProfile and, by the media table's row of the profile, the disc structure that identifies the
// medium and at most one command more (the physical format when ADIP is refused, else the row's
// extra read: the layers of DVD-ROM and DVD-R DL, READ FORMAT CAPACITIES for DVD+RW, DVD-RAM and
// BD-RE): the identification lines
// (media/Identification.h) and, for a block medium, its space lines. A refused structure
// leaves the profile's media type. For a CD profile, or without a profile, nothing is written.
// Returns whether lines were written.
bool ReadMediaIdentification(InspectionView& view, Inspection& run, std::uint32_t haId,
                             std::uint32_t targetId);
// GET PERFORMANCE, write speed descriptors: the write speeds the drive offers for the inserted
// disc into run.writeSpeeds, which stays empty when the command fails. Writes nothing; only the
// machine-readable report shows them.
bool ReadWriteSpeeds(Inspection& run, std::uint32_t haId, std::uint32_t targetId);

// The inspection that a press of INFO runs once the window is reset: the routines in their fixed
// order, each only when the one before it succeeded.
// ReadCapacity; with options.opc SetMaxSpeed and PerformOpc; ReadDiscInfo; ReadAtip; with
// options.writeSpeeds, after a successful READ DISC INFORMATION, ReadWriteSpeeds. The drive is
// held from before the first command to after the last (DriveHold); when another program holds
// it, nothing is sent and the report gets the one line kDriveInUseLine. An exception of a routine
// (the gauge's refusal, range errors) ends the run: it is kept in the value (ErrorBox) for the
// caller to raise. When a command failed because the drive was unplugged (the manager says it is
// gone), the run ends DriveGone and the report gets kDriveGoneLine after the failure line.
// Every write made on `view` is also kept, in order, in the value's `writes`.
Inspection RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
                         const InspectionOptions& options = {});
// The same without a window: the writes are only kept (the report modes' runs off the window's
// thread), the gauge's rule applied as the window's gauge applies it.
Inspection RunInspection(std::uint32_t haId, std::uint32_t targetId,
                         const InspectionOptions& options = {});

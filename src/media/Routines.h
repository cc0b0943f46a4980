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

// The last block address of the last successful READ CAPACITY (its three low bytes); 0 until one
// succeeds. Read by ReadDiscInfo as the gauge's progress.
extern std::int32_t LastBlockAddress;

// READ CAPACITY: sets LastBlockAddress. Failure: the SenseKeyMessage line.
bool ReadCapacity(InspectionView& view, Inspection& run, std::uint32_t haId,
                  std::uint32_t targetId);
// SET CD SPEED, read and write speed 0xFFFF. Failure: "Speed Set Error.".
bool SetMaxSpeed(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId);
// SEND OPC INFORMATION with DoOpc. Failure: "OPC Not Possible".
bool PerformOpc(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId);
// READ DISC INFORMATION: the disc information report and the gauge. Failure: the
// SenseKeyMessage line.
bool ReadDiscInfo(InspectionView& view, Inspection& run, std::uint32_t haId,
                  std::uint32_t targetId);
// READ TOC/PMA/ATIP, format ATIP: the ATIP report and GroupBox1's caption. Failure: "ATIP request
// can't perform" for sense key 5, then ReadMediaIdentification; no line for any other key.
bool ReadAtip(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId);
// GET CONFIGURATION and, for a DVD or BD profile, the disc structure that identifies the medium:
// the identification lines (media/Identification.h). For any other profile, or when either
// command fails, nothing is written. Returns whether lines were written.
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
// caller to raise.
Inspection RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
                         const InspectionOptions& options = {});

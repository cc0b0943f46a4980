// Sense in words, for the scan's error ranges: the additional sense codes a read of a disc meets,
// by key, ASC and ASCQ.
#pragma once

#include <cstdint>
#include <string>

namespace scan {

// "L-EC uncorrectable error" for 3/11/05, ...; the words of the ASC with any ASCQ where the
// pair is not known; "sense key 3, ASC 99h, ASCQ 01h" where neither is.
std::string SenseWords(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
// "3/11/05": the key in one hex digit, ASC and ASCQ in two.
std::string SenseCode(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

}  // namespace scan

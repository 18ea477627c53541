#pragma once
// The whole sample content set: both role templates, the cloths of every slot
// for both kinds, the makeup textures, the bone-range tables and the makeup
// blit material, generated from the code of this folder alone.

#include <cstdint>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

SampleSet BuildSampleSet();

// A 64-bit fingerprint (FNV-1a) over every value of the set, in a fixed
// order: two generations with equal fingerprints gave identical data.
std::uint64_t Fingerprint(const SampleSet& set);

}  // namespace sample_content

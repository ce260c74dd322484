#pragma once

#include <chrono>

#include "update/release_signature.h"
#include "update/update_fetch.h"

// Update metadata as the programs take it: every document with its publisher's signature checked.
namespace kestrova::update {

// Fetches the document and its signature document and checks the signature against the keys; a
// missing or invalid signature fails with UpdatePreparationError. Without keys (a development
// build) every document is taken as it comes, and the log says it was unsigned.
FetchJson signed_fetch(FetchJson fetch, ReleaseKeys keys);

// The fetch of the programs: over the network with the time-out, checked against the keys built
// into this program.
FetchJson checked_fetch_json_with(std::chrono::seconds timeout);

}  // namespace kestrova::update

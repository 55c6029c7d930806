// Every status line the caster writes for the host, as the object `say` turns into one
// line: the fixed ones, and builders for the three with a variable part (the route count,
// the process id, the stream's error text).
//
// Promises: these keys and texts never change; hosts compare the lines whole. Each object
// lists its keys in the order they are written (the JSON writer keeps the order given).
#pragma once

#include <cstdint>
#include <string>

#include "tvsender/say.h"

namespace tvsender {

// The refusal's text, and the stream error's when the platform gives none.
inline constexpr const char* kNoStreamAddressText = "No stream address given";
inline constexpr const char* kStreamFallbackText = "The stream could not be played";

// {"state":"error","error":"No stream address given"}: the start is refused.
inline StatusObject refusedStatus() { return {{"state", "error"}, {"error", kNoStreamAddressText}}; }

// {"routes":false} or {"routes":true}: whether more than one route is detected.
inline StatusObject routesStatus(bool routes) { return {{"routes", routes}}; }

// {"state":"ready","pid":P}: set-up is done; P is the caster's process id.
inline StatusObject readyWithPidStatus(int64_t pid) { return {{"state", "ready"}, {"pid", pid}}; }

// {"state":"ready"}: playback is local.
inline StatusObject readyStatus() { return {{"state", "ready"}}; }

// {"state":"playing"}: playback went to an AirPlay device.
inline StatusObject playingStatus() { return {{"state", "playing"}}; }

// {"list":true}: the route list is being opened.
inline StatusObject listStatus() { return {{"list", true}}; }

// {"state":"error","error":TEXT}: the stream failed for the last time it is tried.
inline StatusObject streamErrorStatus(std::string text) {
  return {{"state", "error"}, {"error", std::move(text)}};
}

// {"state":"stopped"}: the last line of every orderly end.
inline StatusObject stoppedStatus() { return {{"state", "stopped"}}; }

}  // namespace tvsender

// The stand-in's journal: one JSON line per thing the caster asked of the platform
// ("call") or per happening of the simulated world ("event"), each with "t", the
// milliseconds since the process started. Written to the file named by TVSENDER_JOURNAL
// (appended, one whole line per write); nothing when the variable is unset.
#pragma once

#include <nlohmann/json.hpp>

#include "tvsender/platform/media_time.h"
#include "tvsender/platform/window.h"

namespace tvsender::standin {

using Json = nlohmann::ordered_json;

// Any thread.
void journal(Json entry);

// How entries write frames, times and colours.
Json toJson(const platform::Rect& rect);
Json toJson(const platform::MediaTime& time);
const char* colorName(platform::Color color);

}  // namespace tvsender::standin

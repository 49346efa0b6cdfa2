// The engines that make a PDF from a source, one table keyed by the kind of source. A new
// engine is a row here and a run function beside the others.
#pragma once

#include "convert/Outcome.h"
#include "convert/Placement.h"
#include "convert/media/MediaReaders.h"
#include "kinds/Kinds.h"
#include "presets/PresetSettings.h"
#include "request/Request.h"

#include <atomic>
#include <functional>
#include <string>

namespace convert {

using kinds::SourceKind;

struct Progress
{
    // Page n of total (total 0 when not known), from the engine's own progress.
    std::function<void(int page, int total)> page;
    // The page the engine has begun to turn into an image (PDF/A-1 allows no transparency),
    // which takes longer than drawing a page as it is.
    std::function<void(int page)> flattening;
};

// What an engine is given: the source, the preset, a private folder for its files, and where
// its PDF goes (inside that folder).
struct EngineJob
{
    const request::Request& request;
    const presets::PresetSettings& settings;
    SourceKind kind;
    PrivateFolder& scratch;
    std::string output;
    const std::atomic<bool>& cancel;
    const Progress& progress;
};

struct Engine
{
    SourceKind kind;
    // Reads with Qt's classes (images through Qt's reader plug-ins), so it starts only once
    // the application object exists; the others may start before it, so the program's own
    // start-up costs no time.
    bool needsApplication;
    Outcome (*run)(const EngineJob& job);
};

// A document's title when it has none of its own: its file name without the extension.
std::string DocumentTitle(const std::string& source);

// Ghostscript with the preset's images and fonts on a PDF the converter wrote itself, `input` in
// `scratch`, into `output` there: what it makes of a page of ours as it would of the document's
// (PDF/A, a page size and encryption left aside).
Outcome RunGhostscriptOnOwnPdf(const presets::PresetSettings& settings, PrivateFolder& scratch,
                               const std::string& input, const std::string& output,
                               const std::atomic<bool>& cancel);

// The engine for a kind of source, or null when none converts it.
const Engine* EngineFor(SourceKind kind);

} // namespace convert

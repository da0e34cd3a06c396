#pragma once
// Why apply cannot run, in the command line's words: the files the user
// named, the list's line of the terminal, and the option that lets it go.

#include "fleet/RunPlan.h"
#include "text/UserLanguage.h"

#include <string>
#include <system_error>

namespace cli {

// The files of one apply, as given on the command line.
struct ApplyFiles {
    std::string terminals;
    std::string config;
    std::string retryReport;
};

std::string applyRefusalText(const fleet::RunRefusal& refusal, const ApplyFiles& files,
                             text::Language language = text::Language::English);

// Why a file could not be written, for a message ("the disk is full"); the
// system's own words otherwise.
std::string writeErrorText(const std::error_code& error, text::Language language = text::Language::English);

}  // namespace cli

// The longer texts of the profile screens: help pages, explanations and
// the questions that come with them.
#pragma once

namespace zel {

// Shown in light green wherever a value can come from autocompletion.
extern const char* const AUTOCOMPLETE_NOTE;

// The reader's 'h' page on the old full-current code.
extern const char* const CORRECTION_EXPLANATION;

// The prompts of the parameter menus.
extern const char* const RATED_CAPACITY_TEXT;
extern const char* const TIMED_CHARGE_TEXT;
extern const char* const VOLTAGE_CHARGE_TEXT;
extern const char* const PEAK_CHARGE_TEXT;
extern const char* const NO_CHARGE_TEXT;

// The editor's pages.
extern const char* const EDITOR_HELP_TEXT;
extern const char* const CHANNEL_NUMBER_TEXT;
extern const char* const NUMBER_OF_CELLS_TEXT;
extern const char* const CUTOFF_TEXT;
extern const char* const FULL_CHARGE_TEXT;
extern const char* const DISCHARGE_PERIOD_TEXT;
extern const char* const CHARGE_PERIOD_TEXT;
extern const char* const RECOVERY_TEXT;
extern const char* const QUICK_TIME_TEXT;
extern const char* const STANDARD_TIME_TEXT;
extern const char* const FLOAT_CHARGE_TEXT;
extern const char* const FLOAT_TRICKLE_TEXT;
extern const char* const DELTA_PEAK_TEXT;
extern const char* const MIN_PEAK_TIME_TEXT;
extern const char* const INFLECTION_QUESTION;
extern const char* const FILENAME_TEXT;

}  // namespace zel

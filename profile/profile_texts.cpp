/*
 * Holds the longer explanations and prompts of the profile editor as constant strings, apart from
 * the code that prints them. Adjacent literals join into one string, so each screen line carries
 * its own line end. How a text begins and ends is part of its use: some follow a name already on
 * the line, some end in a question with the cursor left behind it, and others stop at a line end
 * so that a question can follow. Line ends and final spaces therefore have to be kept when the
 * wording changes.
 */
#include "profile/profile_texts.h"

namespace zel {

// Has no line end, because the menus that print it choose their own spacing after it.
const char* const AUTOCOMPLETE_NOTE = "This value can be automatically generated.";

// Full current is a code, not a measured value. With 64000 in place of 65535, the values above it
// are free for the high-current settings, each stored as a base code plus the setting's number.
const char* const CORRECTION_EXPLANATION =
    "With the release of version 3.65, we have changed the representation\n"
    "of the charge current \"Maximum current (charger is not pulsed)\".\n"
    "Full current on used to be stored as 65535; it is now stored as 64000.\n"
    "This leaves room for the high current charge settings, which allow\n"
    "quick charge rates of 5 A and more.\n"
    "\n"
    "Battery profiles written by earlier versions may still hold 65535 in\n"
    "their isource lines.  Change those lines to 64000 by hand, or open the\n"
    "profile and then save it again in the ZEL battery profile editor.\n"
    "\n"
    "The battery profiles delivered with this program are already updated.\n";

// Printed again on each pass of ask_rated_capacity, so the instructions return after a refused
// answer. The capacity is that of one cell even for a pack, and the typed number follows the last
// line directly.
const char* const RATED_CAPACITY_TEXT =
    "Battery Profile Rated Capacity:\n"
    "\n"
    "The rated capacity is printed on most cells and packs.\n"
    "For a pack, enter the capacity of one of its cells.  Typical capacities:\n"
    "\n"
    "    AA standard                 500mAh\n"
    "    AA high capacity            600mAh\n"
    "    C                          1000mAh\n"
    "    D standard                 1000mAh\n"
    "    D high capacity            2000mAh\n"
    "    sub C               1200 to 1700mAh\n"
    "\n"
    "Enter cell rated capacity (in mAh): ";

// The four charge type texts start with a colon because ask_charge_type prints the type's name
// immediately before them. This one breaks the line after the colon, while the other three carry
// on beside the name.
const char* const TIMED_CHARGE_TEXT =
    ":\nThe batteries are charged for a specified amount of time, first at\n"
    "a quick charge rate, then a standard rate, then are finally left on trickle\n"
    "charge. This is the prefered charge method of NiCd and NiMH cells.\n\n";
// Here the standard charge time is time spent held at the float voltage, not at a set current,
// which is why the page labels the standard current as an exit current for this type.
const char* const VOLTAGE_CHARGE_TEXT =
    ": The batteries are put on the quick charge\n"
    "rate until their voltage reaches the charge float voltage value, then they\n"
    "are held at that voltage for the specified standard charge time.  Then they\n"
    "are held at their trickle float voltage indefinately for trickle charge.\n"
    "This is the prefered charge method for Lead Acid and Gel Cells.\n\n";
const char* const PEAK_CHARGE_TEXT =
    ": The batteries are peaked charged.\n"
    "This method should only be used on NiCd cells.\n\n";
// Printed in every charge type menu, as charging can always be declined with D. It ends in a
// single line end, and the menu adds the spacing that follows.
const char* const NO_CHARGE_TEXT = ": The batteries are not charged.\n";

// The letters and function keys named here must agree with the rows and the key box that
// draw_profile_screen prints. C and D come before F2 because autocompletion works from the
// capacity and the cell type.
const char* const EDITOR_HELP_TEXT =
    "\n\nBattery Profile Help\n\n"
    "A battery profile holds all the parameters of a battery test: how the\n"
    "battery is discharged, how long it recovers and how it is charged.\n"
    "Make one profile for each cell type you test, or one for each pack\n"
    "that needs settings of its own, and save it to disk; the battery test\n"
    "asks for the profile of each channel.\n"
    "\n"
    "To change a parameter, press the letter in front of it.\n"
    "\n"
    "The quickest way to a new profile: press F5 to start a new profile,\n"
    "enter the battery rated capacity (C) and the cell type (D), then press\n"
    "F2.  Profile autocompletion fills in the rest from the cell type, the\n"
    "capacity and the charge and load currents of your ZEL.  Check the\n"
    "result, change what you need, and save it with F4.\n"
    "\n"
    "F10 shows the parameters that the chosen charge type does not use.\n";

// The user counts channels from 1, the profile from 0: channel 2 is stored as 1. The typed 0 means
// either channel, so it must not be stored unchanged, where it would mean the first one.
const char* const CHANNEL_NUMBER_TEXT =
    "Battery Profile Channel Number:\n"
    "\n"
    "If this battery profile is meant for one channel of your ZEL only,\n"
    "enter the number of that channel (1 or 2).  Enter 0 if the profile\n"
    "may be used on either channel.\n"
    "\n"
    "Enter a channel number: ";

// Zero is a proper answer here and means unknown; the page shows it as "Not set."
const char* const NUMBER_OF_CELLS_TEXT =
    "Battery Profile Number of cells:\n"
    "\n"
    "The number of cells in the battery pack.  The cutoff and float voltages\n"
    "of the profile are given per cell, so the battery test needs to know it.\n"
    "If you leave it at 0, the battery test asks for it, or guesses it from\n"
    "the pack voltage and the full charge voltage per cell.\n"
    "\n"
    "Enter the number of cells (0 if not known) ";

// Explains the value without asking for it, so the text ends with a line end and the question has
// to come from the code that prints it.
const char* const CUTOFF_TEXT =
    "Battery Profile Volts Per Cell Cutoff:\n"
    "\n"
    "This is the voltage where the battery discharge stops.\n";

// The value helps to guess the cell count: a pack at 14V with 1.4V per cell suggests ten cells.
// The page shows a value of zero or less as "Not set."
const char* const FULL_CHARGE_TEXT =
    "Battery Profile Volts Per Cell Full Charge:\n"
    "\n"
    "This is used by the software to guess the number of cells in\n"
    "your battery pack.\n";

// Given in seconds, so 60 writes one sample a minute. Zero switches sampling off rather than
// meaning as fast as possible, and the page then says that no samples are taken.
const char* const DISCHARGE_PERIOD_TEXT =
    "Battery Profile Sample Period During Discharge:\n"
    "\n"
    "During discharge, each channel's voltage is written to the battery\n"
    "results file at this interval, in seconds.\n"
    "A sample period of 0 writes no samples.\n";

const char* const CHARGE_PERIOD_TEXT =
    "Battery Profile Sample Period During Charge:\n"
    "\n"
    "During charge, each channel's voltage is written to the battery\n"
    "results file at this interval, in seconds.\n"
    "A sample period of 0 writes no samples.\n";

// The profile keeps this time in seconds, while the page splits it up: 150 appears as 2 minutes 30
// seconds.
const char* const RECOVERY_TEXT =
    "Battery Profile Recovery Time\n"
    "\n"
    "After the discharge, the battery rests for this time before it is\n"
    "charged, so that it can cool down and its voltage can recover.\n";

// One field serves two purposes, a set length for timed charging and an upper limit for the other
// methods. The page changes its label to match.
const char* const QUICK_TIME_TEXT =
    "Battery Profile Quick Charge Time:\n"
    "\n"
    "This is the maximum time the battery spends on quick charge.\n"
    "For constant current timed charging it is the length of the quick charge.\n"
    "For voltage and peak charging it is a limit, which ends the quick charge\n"
    "if the charge method fails to.\n";

// The time is kept in minutes; zero is shown on the page as no standard charge.
const char* const STANDARD_TIME_TEXT =
    "Battery Profile Standard Charge Time:\n"
    "\n"
    "After the quick charge, the battery is charged at the standard charge\n"
    "current (for voltage charging: held at the float charge voltage) for\n"
    "this time.  Then it is left on trickle charge.\n";

// This voltage and the trickle one below have rows on the page for voltage charging, or when all
// parameters are shown.
const char* const FLOAT_CHARGE_TEXT =
    "Battery Profile Float Charge Voltage Per Cell:\n"
    "\n"
    "For voltage controlled charging only.\n";

const char* const FLOAT_TRICKLE_TEXT =
    "Battery Profile Float Trickle Charge Voltage Per Cell:\n"
    "\n"
    "For voltage controlled charging only.\n"
    "The ZEL maintains the battery at this voltage during trickle charge.\n";

// A voltage per cell, kept in volts but shown on the page in millivolts, so 0.005 appears as 5mV.
const char* const DELTA_PEAK_TEXT =
    "Battery Profile Delta Peak Voltage per Cell:\n"
    "\n"
    "For delta peak charging only.\n"
    "When the battery reaches this delta peak, quick charge stops\n"
    "and the battery enters a timed standard charge.\n";

// Starts with two line ends because it follows on from an earlier answer on the same screen. The
// page shows this time in seconds, next to the delta peak voltage.
const char* const MIN_PEAK_TIME_TEXT =
    "\n\nFor the the first few minutes, the battery being peak charged\n"
    "can show voltage peaks that mean nothing, so peaks are ignored during\n"
    "this minimum peak charge time.  Inflection detection is off during its\n"
    "first half.  Do not make it too long: a battery that is already full\n"
    "peaks early, and its peak can be missed.\n";

// The capital Y marks yes as the suggested answer. The final space keeps the typed key apart from
// the question mark.
const char* const INFLECTION_QUESTION =
    "\n\nInflection charge termination, is a technique whereby charging\n"
    "is terminated before the peak, at the point of maximum slope.\n"
    "We recommend inflection charging.\n"
    "Would you like inflection charge termination (Y/n)? ";

const char* const FILENAME_TEXT =
    "Battery Profile Filename\n"
    "\n"
    "Enter a descriptive name for this battery profile, such as the name of\n"
    "the pack or of the equipment it powers.\n"
    "Without a path, the profile is saved in the current directory.  To use\n"
    "it from wherever you start the program, move it by hand into the ZEL\n"
    "directory, where \"**\" finds it.\n";

}  // namespace zel

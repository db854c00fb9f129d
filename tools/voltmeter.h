// The two-channel voltmeter: continuous readings of both battery inputs, a
// 300 mA load while a Shift key is held, the LED flash test, and the
// internal-resistance measurement with its optional lead calibration.
//
// Where the terminal cannot report Shift, 'l' and 'r' switch the load of
// channel 1 and 2 on and off instead.
#pragma once

namespace zel {

class Analyzer;
class UnitTool;

void run_voltmeter(UnitTool& tool);

// The parts of the voltmeter screen, each printing from the cursor on.
// Until Esc, the LEDs flash fast; until a second Esc, once a second with a
// count of the timer ticks and of the seconds the PC missed.
void flash_leds(Analyzer& a);
// Channel 0 or 1; ends with the "<hit any key to continue>" pause.
void measure_resistance(Analyzer& a, int ch);

// What the voltmeter tells a terminal that cannot report Shift.
extern const char* const NO_SHIFT_HINT;

}  // namespace zel

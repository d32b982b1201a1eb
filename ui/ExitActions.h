#pragma once

// What a program does as it quits, as its host says: on the product's own
// bootable media it powers the machine off; otherwise it reopens the launcher
// when one is named. The program calls it once, from its own exit path.
void RunExitActions();

// Asks the system tools to power the machine off. Every tool goes through the
// tool runner, which never reaches the host's own shutdown: on this system the
// stand-ins refuse, so only the product's bootable media can power off.
void ShutDownMachine();

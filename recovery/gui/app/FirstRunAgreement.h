#pragma once

// Shows the end-user agreement unless the user agreed before, and remembers
// the agreement. False when the user declined or closed it: the program ends.
bool FirstRunAgreement();

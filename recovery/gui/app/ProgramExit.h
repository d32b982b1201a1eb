#pragma once

class QCloseEvent;
class QWidget;

// Shows the in-lab consultation offer when the configuration asks for it; false
// when the user left it some other way than "Close", which keeps the program.
bool OfferLabConsultation(QWidget* parent);

// The home and drive-list windows' close button: ends the program after the offer.
void CloseAfterLabOffer(QWidget* window);

// Asks whether to close the program in the plain question box of the imaging
// windows; accepts `event` on Yes only. `spacerBelow` adds the empty paragraph
// under the question.
bool ConfirmProgramClose(QCloseEvent* event, QWidget* parent, bool spacerBelow);

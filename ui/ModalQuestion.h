#pragma once
#include <functional>

class QDialog;

// Every modal dialog of the program runs through RunModal, so that tests can answer
// it instead of blocking in exec(). Returns what exec() would return.
int RunModal(QDialog& dialog);

// Installs an answerer that RunModal calls instead of exec(); an empty function
// restores the default answerer. The answerer typically clicks a button and returns the result.
using ModalAnswerer = std::function<int(QDialog&)>;
void SetModalAnswerer(ModalAnswerer answerer);

// The answerer used while no other is set; empty (the program's case) means exec().
void SetDefaultModalAnswerer(ModalAnswerer answerer);

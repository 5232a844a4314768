// Owns: the program flow (until the full flow lands: read the drop file and end).
#include "alert/program.h"

#include "doorkit/dropfile/dropfile.h"
#include "platform/machine.h"

void RunAlertProgram() {
  ReadDropFile();
  EndProgram(0);
}

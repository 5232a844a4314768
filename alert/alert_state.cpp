// Owns: the alert program's one record.
#include "alert/alert_state.h"

AlertState gAlert;

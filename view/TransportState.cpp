/*
 * Holds the one transport record; reset assigns a default-constructed record.
 */
#include "view/TransportState.h"

TransportState g_transport;

void ResetTransportState() { g_transport = TransportState{}; }

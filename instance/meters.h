// What the editor shows of the audio thread's work: the processor load and the magic eye's
// level, as the audio thread last published them. A host with its transport stopped may stop
// calling process altogether, so both come to rest a second after the last block the engine
// ran, as they do while the instance is inactive.
#pragma once

#include "instance/instance.h"

// The instance is active and its engine ran a block within the last second.
bool processingRecently(const Instance& pl);

// The published load while blocks keep coming, else 0.
double displayedLoad(const Instance& pl);

// The published magic-eye level while blocks keep coming and the engine is not at rest
// (idle), else 0: a closed eye, read as silence.
double displayedEye(const Instance& pl);

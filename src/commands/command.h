// What every command export is written with: the exchanges and the reply view.
#pragma once

#include "Talvex.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/reply.h"

namespace talvex::commands {

using link::Bytes;
using link::HighByte;
using link::kDataStart;
using link::kNoFields;
using link::LowByte;
using link::Reply;

}  // namespace talvex::commands

// Reading one channel, tag or EAS message into report fields; shared by the
// one-shot commands and by watch. Tag and EAS fields are named and decoded
// by the tools' shared reply layouts, as talvex-spy shows them.
#pragma once

#include "ctl/connection.h"
#include "ctl/report.h"

namespace talvex::ctl {

// Each returns the result code and sets `present` when the controller had a
// message: status code 0 for channel and EAS messages, a written tag for tags.
int ReadChannelMessage(Connection& connection, Report& report, bool& present);
int ReadTagMessage(Connection& connection, Report& report, bool& present);
int ReadEasMessage(Connection& connection, Report& report, bool& present);

}  // namespace talvex::ctl

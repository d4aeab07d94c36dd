// makeAVIS.exe: AviSynth scripts need AviSynth, which this tool set does not
// bring; the wrapper stage ends with this one line as its reason. A file of
// its own, so that the program built for this tool alone links nothing else.
#include "tools/toolset/messages.h"
#include "tools/toolset/tools.h"

namespace mox::toolset {

int RunMakeAvisTool(const t_Args&) {
  Complain("AviSynth scripts cannot be opened: this tool set has no AviSynth");
  return kExitFailure;
}

}  // namespace mox::toolset

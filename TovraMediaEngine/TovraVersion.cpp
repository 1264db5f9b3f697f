// The media engine's build version, kept in the library so a core dump or `strings` names it.
namespace {
__attribute__((used)) const char kTovraMediaEngineVersion[] = "TovraMediaEngine 1.0.0";
}

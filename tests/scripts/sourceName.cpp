// A file that keeps its own name (tests/scripts/sourceNames_test.sh compiles it as the build compiles
// its units and reads the name back from the object).
extern const char* const sourceName;
const char* const sourceName = "[" __FILE__ "]";

// quillet-diff's entry point.
#include "quillet_diff.h"

int main(int argc, char** argv) { return quillet::RunQuilletDiff(argc, argv); }

// A library that loads but exports no resource data.
extern "C" int corvane_no_resources() { return 0; }

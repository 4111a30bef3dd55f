
include "stdgates.inc";
qubit[6] q;
bit[4] c;
gate g(t) a, b { rz(t) b; cx a, b; gphase(t / 2); }
const float half = pi / 2;reset q[0];
measure q[1:4];

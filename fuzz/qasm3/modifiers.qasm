OPENQASM 3.0;
include "stdgates.inc";
qubit[3] q;
bit[2] c;
gate g(t) a, b { rz(t) b; cx a, b; gphase(t / 2); }
const float half = pi / 2;
h q[0];
inv @ s q[1];
ctrl @ negctrl @ x q[0], q[1], q[2];
pow(3) @ g(half) q[0], q[2];
ctrl(2) @ inv @ g(0.5) q[1], q[2], q[0];
c[0] = measure q[0];
if (c[0]) { x q[1]; } else { z q[1]; }
reset q[0];
measure q[1:2] -> c;

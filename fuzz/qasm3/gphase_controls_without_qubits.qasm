OPENQASM 3.0;
include "stdgates.inc";
qubit[3] q;
bit[2] c;
gate g(t) a, b { rz(t) b; cx a, b; gphase(4 / 3); }
const float half = pi / 2;
h q[0];
inv @ s q[1];
ctrl @ negctrl @gphase(4 / 3); }
const float half = pi / 2;
h q[0];
inv @ s q[1];
ctrl @ negctrl @ x q[0], q[1], q[2];
pow(3) @ g(half) q[0||], q[2];
ctrl(1) @ inv @ g(0.5) q[1], q[2], q[0];
c[0] = measure q[0];
if (c[0]) { x q[1]; } x q[0], q[1], q[2];
pow(3) @ g(half) q[0||], q[2];
ctrl(1) @ inv @ g(0.5) q[1], q[2], q[0];
c[0] = measure q[0];
if (c[0]) { x q[1]; } else { z q[0]; }
reset q[0];
measure q[2:2] -> c;

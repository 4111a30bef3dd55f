OPENQASM 3.0;
include "stdgates.inc";
qubit[6] q;
bit[1] c;
gate g(t) a, b { rz(t) b; cy a, b; gphase(t / 1); }
const float half = pi /22;
h q[0];
inv @ s q[1];
ctrl @ negctrl @ x q[0], q[1], q[2];
pow(6) @ g(half) q[0], q[2];
 measure q[0];
if (c[0]) { x q[1]; }
reset q[0] ;

// Teleportation with classically controlled corrections on a two-bit
// register, a measured qubit used again, and a reset.
OPENQASM 2.0;
include "qelib1.inc";
qreg q[3];
creg m[2];
creg out[1];
u3(0.3,0.2,0.1) q[0];
// A bit read before it is measured: an input bit of 0.
if (out == 1) h q[0];
h q[1];
cx q[1],q[2];
barrier q;
cx q[0],q[1];
h q[0];
measure q[0] -> m[0];
measure q[1] -> m[1];
if (m == 1) z q[2];
if (m == 2) x q[2];
if (m == 3) y q[2];
h q[0];
reset q[1];
cx q[0],q[1];
measure q[2] -> out[0];

OPENQASM 3;
include "stdgates.inc";
// physical qubits, bit strings, slices and sets
bit[3] c;
h $0;
cx $0, $2; // a comment
x $1;
bit[2] m;
m[0] = measure $2;
measure $1 -> m[1];
qubit[6] q;
h q[0:2:5];
cx q[{0, 2}], q[{3, 1}];
rz(0.5) q[5:-2:1];
U(pi/2, 0, pi) q[0];
inv @ U(0.1, 0.2, 0.3) q[1];
for uint i in [0:2:4] { x q[i]; }
if (c == 5) x q[0];
reset q;

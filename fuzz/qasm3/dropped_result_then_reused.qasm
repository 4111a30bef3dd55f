OPENQASM 3.0;
include "stdgates.inc";
qubit[2] q;
measure q;
h q[0];
measure q[1];
reset q[1];

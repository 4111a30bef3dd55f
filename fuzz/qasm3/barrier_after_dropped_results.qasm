OPENQASM 3.0;
include "stdgates.inc";
qubit[2] q;
measure q;
barrier q[0];
h q[1];

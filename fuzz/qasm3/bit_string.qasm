OPENQASM 3.0;
include "stdgates.inc";
qubit[2] q;
bit[3] c = "1_01";
if (c == 5) x q[0];
if (c[1]) x q[1];

OPENQASM 2.0;
include "qelib1.inc";
include "../parts/oracle.inc";
gate majority a,b,c { cx c,b; cx c,a; ccx a,b,c; }
gate layer(theta) a,b { rzz(theta) a,b; rx(theta/2) a; barrier a,b; ry(-theta) b; }
qreg data[3];
qreg syn[2];
creg s[2];
creg d[3];
h data;
layer(0.25) data[0],data[1];
layer(0.5) data[1],data[2];
majority data[0],data[1],data[2];
cx data[0],syn[0]; cx data[1],syn[0];
cx data[1],syn[1]; cx data[2],syn[1];
measure syn -> s;
if (s == 1) x data[0];
if (s == 3) x data[1];
if (s == 2) x data[2];
reset syn;
oracle data[0],data[1],syn[0];
sdg data[0]; tdg data[1]; sx data[2]; swap data[0],data[2];
cswap syn[0],data[0],data[1]; crz(pi/4) syn[1],data[2]; cu3(0.1,0.2,0.3) syn[1],data[0];
measure data -> d;
// The measured qubits and bits used again.
cx data[0],data[1];
measure data[1] -> d[0];
if (d == 5) h data[2];
